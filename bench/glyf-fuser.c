/* The least a program must do to fuse kolmxml's 'glyf' document into a font (kolmxml -t glyf -d):
   the document read by libxml2's callback parser (the parser kolmxml uses), each glyphData's data
   decoded into the new 'glyf', then a new font written with that 'glyf', its 'loca' and 'head'
   and the checksums. Real documents only: no check of counts, repeats or order beyond what a
   wrong document would break. bench/glyf.py checks its tables against kolmxml's and times both.
   Usage: glyf-fuser FONT DOCUMENT OUT */
#include <fcntl.h>
#include <libxml/parser.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static const uint8_t *font;
static size_t fontSize;
static uint8_t *glyf;
static size_t glyfSize, glyfRoom;
static uint32_t *sizes;
static unsigned glyphs;

static unsigned U16(size_t at) { return at + 2 <= fontSize ? font[at] << 8 | font[at + 1] : 0; }
static uint32_t U32(size_t at) { return (uint32_t)U16(at) << 16 | U16(at + 2); }
static void Store32(uint8_t *p, uint32_t v) { p[0] = v >> 24, p[1] = v >> 16, p[2] = v >> 8, p[3] = v; }
static int8_t digits[256];  /* each character's value as a hexadecimal digit; -1 to pass over */

static void Start(void *context, const xmlChar *name, const xmlChar *prefix, const xmlChar *uri,
                  int namespaceCount, const xmlChar **namespaces, int count, int defaulted,
                  const xmlChar **attributes) {
  (void)context, (void)prefix, (void)uri, (void)namespaceCount, (void)namespaces, (void)defaulted;
  if (strcmp((const char *)name, "glyphData") != 0) return;
  unsigned long glyph = glyphs;
  const xmlChar *data = NULL, *end = NULL;
  for (int i = 0; i < count; ++i, attributes += 5) {  /* name, prefix, URI, value, value end */
    if (strcmp((const char *)attributes[0], "glyphRefID") == 0) glyph = strtoul((const char *)attributes[3], NULL, 10);
    if (strcmp((const char *)attributes[0], "data") == 0) data = attributes[3], end = attributes[4];
  }
  if (glyph >= glyphs || data == NULL) exit(1);
  if (glyfSize + (end - data) / 2 + 4 > glyfRoom) glyf = realloc(glyf, glyfRoom = 2 * glyfRoom + (end - data));
  size_t start = glyfSize;
  for (int high = -1; data < end; ++data) {
    int digit = digits[*data];
    if (digit < 0) continue;
    if (high < 0) high = digit;
    else glyf[glyfSize++] = high << 4 | digit, high = -1;
  }
  while (glyfSize % 4) glyf[glyfSize++] = 0;
  sizes[glyph] = glyfSize - start;  /* a real document lists the glyphs in order */
}

static uint32_t Checksum(const uint8_t *p, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; i += 4) sum += (uint32_t)p[i] << 24 | p[i + 1] << 16 | p[i + 2] << 8 | p[i + 3];
  return sum;
}

int main(int argc, char **argv) {
  int fd = argc == 4 ? open(argv[1], O_RDONLY) : -1;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return fprintf(stderr, "usage: see the source\n"), 2;
  fontSize = st.st_size;
  font = mmap(NULL, fontSize, PROT_READ, MAP_PRIVATE, fd, 0);
  if (font == MAP_FAILED || U32(0) == 0x74746366) return 1;
  unsigned tables = U16(4);
  for (unsigned i = 0; i < tables; ++i) {
    if (U32(12 + 16 * i) == 0x6D617870) glyphs = U16(U32(12 + 16 * i + 8) + 4);
  }
  sizes = calloc(glyphs, sizeof *sizes);
  memset(digits, -1, sizeof digits);
  for (int c = 0; c < 16; ++c) digits[(uint8_t)"0123456789ABCDEF"[c]] = digits[(uint8_t)"0123456789abcdef"[c]] = c;
  xmlSAXHandler events = {0};
  events.initialized = XML_SAX2_MAGIC;
  events.startElementNs = Start;
  if (xmlSAXUserParseFile(&events, NULL, argv[2]) != 0) return 1;
  int longLoca = glyfSize >= 0x20000;
  size_t locaSize = (glyphs + 1) * (longLoca ? 4 : 2), headerSize = 12 + 16 * tables, total = headerSize;
  uint8_t *loca = malloc(locaSize);
  for (uint32_t g = 0, offset = 0; g <= glyphs; offset += g < glyphs ? sizes[g] : 0, ++g) {
    if (longLoca) Store32(loca + 4 * g, offset);
    else loca[2 * g] = offset >> 9, loca[2 * g + 1] = offset >> 1;
  }
  for (unsigned i = 0; i < tables; ++i) total += (U32(12 + 16 * i + 12) + 3) & ~3u;
  total += ((glyfSize + 3) & ~3u) + ((locaSize + 3) & ~3u);
  uint8_t *out = calloc(1, total), *head = NULL;
  memcpy(out, font, headerSize);
  size_t at = headerSize;
  for (unsigned i = 0; i < tables; ++i) {
    uint8_t *entry = out + 12 + 16 * i;
    uint32_t tag = U32(12 + 16 * i), length = U32(12 + 16 * i + 12);
    const uint8_t *bytes = font + U32(12 + 16 * i + 8);
    if (tag == 0x676C7966) bytes = glyf, length = glyfSize;
    if (tag == 0x6C6F6361) bytes = loca, length = locaSize;
    memcpy(out + at, bytes, length);
    if (tag == 0x68656164) head = out + at, head[51] = longLoca, memset(head + 8, 0, 4);
    Store32(entry + 4, Checksum(out + at, length)), Store32(entry + 8, at), Store32(entry + 12, length);
    at += (length + 3) & ~3u;
  }
  if (head) Store32(head + 8, 0xB1B0AFBA - Checksum(out, at));
  int output = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  return output < 0 || write(output, out, at) != (ssize_t)at || close(output) != 0;
}
