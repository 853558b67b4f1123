// Which routine dumps or fuses which table: one registry keyed by tag. A table's own file
// registers its routines with one TableRegistration; a tag without a routine goes to the generic
// form.
#ifndef KOLMXML_TABLE_REGISTRY_H
#define KOLMXML_TABLE_REGISTRY_H

#include <cstdint>
#include <vector>

#include "DocumentForm.h"
#include "Kolm.h"

namespace kolmxml {

// Both kinds of routine take the open font and the operand's status block, report their own
// failures and leave a nonzero code behind when they failed.
using TableRoutine = void (*)(KmemHandle font, USNBlock* usn);

struct TableRoutines {
  TableRoutine dump = nullptr;  // null: the generic dump
  TableRoutine fuse = nullptr;  // null: the generic fuse
  // The form of the document the fuse reads (its root element); null for a table without one.
  const kolm::xml::form::Element* form = nullptr;
};

// Registers the routines of a tag; a later registration of the same tag replaces the earlier
// (a form given before stays unless another is given).
void RegisterTableRoutines(uint32_t tag, TableRoutine dump, TableRoutine fuse,
                           const kolm::xml::form::Element* form = nullptr);
// Every tag with routines of its own, in tag order.
std::vector<uint32_t> RegisteredTags();
// The routines of a tag (both null when none are registered).
TableRoutines FindTableRoutines(uint32_t tag);

// Registers at start-up: `static kolmxml::TableRegistration reg('head', Dump, Fuse);`. The
// generated strike of -B registers under the tag 'SBIT', the glyph-info model under 'Zapf'.
struct TableRegistration {
  TableRegistration(uint32_t tag, TableRoutine dump, TableRoutine fuse,
                    const kolm::xml::form::Element* form = nullptr) {
    RegisterTableRoutines(tag, dump, fuse, form);
  }
};

}  // namespace kolmxml

// The dispatch of gTableTag for one font.
void DumpTable(KmemHandle font, USNBlock* usn);
void FuseTable(KmemHandle font, USNBlock* usn);

#endif
