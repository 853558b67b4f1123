// The table dispatch: every tag the tool gives a form of its own has its routines registered, so
// that a table file that is not built (or fails to register) cannot fall to the generic form
// unnoticed.
#include <gtest/gtest.h>

#include <string>

#include "KolmTags.h"
#include "TableRegistry.h"

namespace {

enum class Fuse { kOwn, kGeneric, kRefused };

struct DispatchRow {
  uint32_t tag;
  Fuse fuse;
  bool built;  // false: the table's routines are not written yet
};

// The dispatch table: the tags with a dump of their own and what a fuse of them does.
constexpr DispatchRow kDispatch[] = {
    {kolm::tag::OS_2, Fuse::kOwn, true},      {kolm::tag::Zapf, Fuse::kOwn, true},
    {kolm::tag::bhed, Fuse::kOwn, true},      {kolm::tag::cmap, Fuse::kOwn, true},
    {kolm::tag::feat, Fuse::kOwn, false},     {kolm::tag::glyf, Fuse::kOwn, true},
    {kolm::tag::hdmx, Fuse::kOwn, true},      {kolm::tag::head, Fuse::kOwn, true},
    {kolm::tag::hhea, Fuse::kOwn, true},      {kolm::tag::hmtx, Fuse::kOwn, true},
    {kolm::tag::just, Fuse::kRefused, false}, {kolm::tag::loca, Fuse::kOwn, true},
    {kolm::tag::maxp, Fuse::kOwn, true},      {kolm::tag::mort, Fuse::kGeneric, false},
    {kolm::tag::morx, Fuse::kRefused, false}, {kolm::tag::name, Fuse::kOwn, true},
    {kolm::tag::post, Fuse::kOwn, true},      {kolm::tag::prop, Fuse::kOwn, false},
    {kolm::tag::vhea, Fuse::kOwn, true},      {kolm::tag::vmtx, Fuse::kOwn, true},
    {kolm::tag::bloc, Fuse::kOwn, false},     {kolm::tag::bdat, Fuse::kOwn, false},
    {kolm::tag::EBLC, Fuse::kOwn, false},     {kolm::tag::EBDT, Fuse::kOwn, false},
    {kolm::tag::gvar, Fuse::kOwn, false},     {kolm::tag::avar, Fuse::kOwn, true},
    {kolm::tag::fvar, Fuse::kOwn, true},     {kolm::tag::opbd, Fuse::kOwn, false},
    {kolm::tag::gasp, Fuse::kOwn, true},     {kolm::tag::kern, Fuse::kOwn, true},
    {kolm::tag::bsln, Fuse::kGeneric, false}, {kolm::tag::cvar, Fuse::kGeneric, false},
    // -B: the generated strike; its fuse is refused by the dispatch itself.
    {kolm::tag::SBIT, Fuse::kRefused, false},
};

std::string TagText(uint32_t tag) {
  return {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
}

TEST(KolmxmlRegistration, EveryBuiltDispatchRowIsRegistered) {
  for (const DispatchRow& row : kDispatch) {
    if (!row.built) continue;
    kolmxml::TableRoutines routines = kolmxml::FindTableRoutines(row.tag);
    EXPECT_NE(routines.dump, nullptr) << "'" << TagText(row.tag) << "' has no dump";
    // Generic and refused fuses are the dispatch's own business: nothing is registered for them.
    EXPECT_EQ(routines.fuse != nullptr, row.fuse == Fuse::kOwn)
        << "'" << TagText(row.tag) << "' fuse";
  }
}

TEST(KolmxmlRegistration, TagsOutsideTheTableGoToTheGenericForm) {
  for (uint32_t tag : {kolm::tag::DSIG, kolm::tag::cvt_, kolm::tag::GSUB}) {
    kolmxml::TableRoutines routines = kolmxml::FindTableRoutines(tag);
    EXPECT_EQ(routines.dump, nullptr) << TagText(tag);
    EXPECT_EQ(routines.fuse, nullptr) << TagText(tag);
  }
}

}  // namespace
