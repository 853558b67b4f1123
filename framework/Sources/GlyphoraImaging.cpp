// Glyph imaging front end: the process-wide imaging system, availability, and dispatch of every
// context operation to the back end of the context's system.
#include "FontServices.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmFont.h"
#include "KolmImaging.h"

// Sends each context operation to the renderer back end when the context's system leads there, and
// otherwise does nothing or reports an error. KimgSetCurrentImagingSystem stores a system number
// for the process, KimgNewContext picks the back end from it, and RouteOf later reads the number
// in the context's own record. Changing the current system therefore does not redirect an open
// context. System 0 stands for the default and is resolved at each use, to the renderer or to an
// error.
KOLM_SOURCE_FILE("Sources/GlyphoraImaging");

namespace {
constexpr uint16_t kHighestImagingSystem = 5;

// No system chosen yet; the first read turns it into 0 (the default).
uint16_t gCurrentImagingSystem = kKimgNoImagingSystem;

// The renderer is there when the font services load and FreeType starts.
bool RendererAvailable() {
  // The static runs the trial once per process, so its answer, a failure included, holds until
  // exit.
  static const bool available = [] {
    const kolm::platform::FreeTypeCalls* ft = kolm::platform::FreeType();
    FT_Library library = nullptr;
    if (!ft || ft->FT_Init_FreeType(&library) != 0) return false;
    ft->FT_Done_FreeType(library);
    return true;
  }();
  return available;
}

// The context's record, or null (reported) for a null context.
KimgContextRecord* Record(KimgContext context, USNBlock* usn) {
  if (!context || !*context) {
    KOLM_FAIL_EXTRA(usn, kErrInternal, "(no imaging context)");
    return nullptr;
  }
  return reinterpret_cast<KimgContextRecord*>(*context);
}

// kNone is a quiet no-op, while kFailed means that usn holds an error; the operations below act
// only on kRenderer.
enum class Route { kNone, kRenderer, kFailed };

// Which back end serves the context: systems 1 to 4 have none and do nothing.
Route RouteOf(KimgContext context, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return Route::kFailed;
  KOLM_CHECKPOINT(usn);
  KimgContextRecord* record = Record(context, usn);
  if (!record) return Route::kFailed;
  uint16_t system = record->imagingSystem;
  if (system == kKimgDefaultImagingSystem) {
    system = KimgGetDefaultImagingSystem(usn);
    if (KOLM_FAILED(usn)) return Route::kFailed;
  }
  if (system == kKimgRendererImagingSystem) return Route::kRenderer;
  if (system >= 1 && system < kKimgRendererImagingSystem) return Route::kNone;
  KOLM_FAIL(usn, kErrNoSuchImagingSystem);
  return Route::kFailed;
}

}  // namespace

uint16_t KimgGetDefaultImagingSystem(USNBlock* usn) {
  if (KOLM_FAILED(usn)) return kKimgNoImagingSystem;
  KOLM_CHECKPOINT(usn);
  // Asks for the renderer by its own number, not as the default, which ends the mutual calls with
  // KimgImagingSystemAvailable.
  if (KimgImagingSystemAvailable(kKimgRendererImagingSystem, usn))
    return kKimgRendererImagingSystem;
  if (!KOLM_FAILED(usn)) KOLM_FAIL(usn, kErrNoSuchImagingSystem);
  return kKimgNoImagingSystem;
}

uint8_t KimgImagingSystemAvailable(uint16_t system, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  if (system > kHighestImagingSystem) {
    KOLM_FAIL(usn, kErrNoSuchImagingSystem);
    return 0;
  }
  // For system 0 a missing renderer is an error, raised by KimgGetDefaultImagingSystem; for the
  // renderer's own number it is just the answer 0.
  if (system == kKimgDefaultImagingSystem) {
    system = KimgGetDefaultImagingSystem(usn);
    if (KOLM_FAILED(usn)) return 0;
  }
  // Systems 1 to 4 pass the range test but end here with 0 and no error.
  return system == kKimgRendererImagingSystem && RendererAvailable() ? 1 : 0;
}

uint8_t KimgSetCurrentImagingSystem(uint16_t system, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint8_t available = KimgImagingSystemAvailable(system, usn);
  if (KOLM_FAILED(usn)) return 0;
  if (!available) {
    KOLM_FAIL(usn, kErrNoSuchImagingSystem);
    return 0;
  }
  // Stored as given, so 0 stays 0 and is resolved later. After a failure above, the earlier choice
  // stands.
  gCurrentImagingSystem = system;
  return 1;
}

// usn may be null here, and an error already in it does not stop the answer.
uint16_t KimgGetCurrentImagingSystem(USNBlock* usn) {
  if (usn) KOLM_CHECKPOINT(usn);
  if (gCurrentImagingSystem == kKimgNoImagingSystem)
    gCurrentImagingSystem = kKimgDefaultImagingSystem;
  return gCurrentImagingSystem;
}

KimgContext KimgNewContext(KmemHandle font, KolmFixed pointSize, uint8_t fractional,
                           USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  if (font && *font && reinterpret_cast<const KolmFontRecord*>(*font)->modified) {
    KOLM_FAIL(usn, kErrEditedFont);
    return nullptr;
  }
  uint16_t system = KimgGetCurrentImagingSystem(usn);
  if (system == kKimgDefaultImagingSystem) {
    system = KimgGetDefaultImagingSystem(usn);
    if (KOLM_FAILED(usn)) return nullptr;
  }
  if (system == kKimgRendererImagingSystem)
    return KimgLorvaneNewContext(font, pointSize, fractional, usn);
  // Systems 1 to 4 give null without an error, so a caller must look at usn to tell that from a
  // failure.
  if (system < 1 || system > kHighestImagingSystem) KOLM_FAIL(usn, kErrNoSuchImagingSystem);
  return nullptr;
}

void KimgDisposeContext(KimgContext context, USNBlock* usn) {
  // A null context is accepted quietly here, while the other operations have Record report it.
  if (!context) return;  // nothing was opened
  if (RouteOf(context, usn) == Route::kRenderer) KimgLorvaneDisposeContext(context, usn);
}

void KimgSetPointsize(KimgContext context, KolmFixed pointSize, USNBlock* usn) {
  if (RouteOf(context, usn) == Route::kRenderer) KimgLorvaneSetPointsize(context, pointSize, usn);
}

void KimgSetPixelDepth(KimgContext context, uint16_t depth, USNBlock* usn) {
  if (RouteOf(context, usn) == Route::kRenderer) KimgLorvaneSetPixelDepth(context, depth, usn);
}

void KimgSetFractional(KimgContext context, uint8_t fractional, USNBlock* usn) {
  if (RouteOf(context, usn) == Route::kRenderer) KimgLorvaneSetFractional(context, fractional, usn);
}

// bitMap and advance stay untouched unless the renderer serves the context.
void KimgGetImage(KimgContext context, uint16_t glyph, KolmBitMap* bitMap, KolmFixed* advance,
                  USNBlock* usn) {
  if (RouteOf(context, usn) == Route::kRenderer)
    KimgLorvaneGetImage(context, glyph, bitMap, advance, usn);
}

KmemHandle KimgCreateImage(KimgContext context, uint16_t glyph, KolmFixed* advance, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  // Cleared so that baseAddr is null if KimgGetImage stops before there are pixels, and the
  // disposal then skips them. For systems 1 to 4 the empty bitmap is returned as it is.
  KmemHandle image = KmemNewHandleClear(sizeof(KolmBitMap), usn);
  if (!image) return nullptr;
  KimgGetImage(context, glyph, reinterpret_cast<KolmBitMap*>(*image), advance, usn);
  if (KOLM_FAILED(usn)) {
    // KimgDisposeBitMapHandle does nothing when usn already holds an error, so the clean-up gets a
    // fresh one and the caller keeps the first error.
    kolm::ScratchUSN scratch;
    KimgDisposeBitMapHandle(image, &scratch);
    return nullptr;
  }
  return image;
}

void KimgDisposeBitMapHandle(KmemHandle bitMap, USNBlock* usn) {
  if (KOLM_FAILED(usn) || !bitMap) return;
  KOLM_CHECKPOINT(usn);
  if (*bitMap) {
    KolmBitMap* record = reinterpret_cast<KolmBitMap*>(*bitMap);
    // The pixels go first, because their address is kept inside the block that the handle owns.
    if (record->baseAddr) KmemDisposePtr(record->baseAddr, usn);
    record->baseAddr = nullptr;
  }
  KmemDisposeHandle(bitMap, usn);
}

KmemHandle KimgGetOutline(KimgContext context, uint16_t glyph, USNBlock* usn) {
  if (RouteOf(context, usn) == Route::kRenderer) return KimgLorvaneGetOutline(context, glyph, usn);
  // Reached without an error for systems 1 to 4, so null alone does not mean failure.
  return nullptr;
}
