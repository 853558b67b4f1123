// The factories of the class-based dumpers and fusers and the one registration that plugs such a
// table into the tag registry: a class-based table is its classes plus one line such as
//   static kolmxml::TableClassRegistration<TGASPTableDumper, TGASPTableFuser> gGASP{'gasp'};
// (kolmxml::NoTableFuser where a table has only a dumper).
#ifndef KOLMXML_TABLE_CLASSES_H
#define KOLMXML_TABLE_CLASSES_H

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <type_traits>

#include "Kolm.h"
#include "TableDumper.h"
#include "TableFuser.h"

// A new dumper or fuser for the tag (exact 32-bit comparison), or none.
std::unique_ptr<TTableDumper> CreateTableDumper(KmemHandle font, uint32_t tag);
std::unique_ptr<TTableFuser> CreateTableFuser(KmemHandle font, uint32_t tag);

namespace kolmxml {

using DumperMaker = std::unique_ptr<TTableDumper> (*)(KmemHandle font, uint32_t tag);
using FuserMaker = std::unique_ptr<TTableFuser> (*)(KmemHandle font, uint32_t tag);

// Adds the class to its factory and routes the tag's dump (or fuse) to it.
void RegisterTableDumperClass(uint32_t tag, DumperMaker maker);
void RegisterTableFuserClass(uint32_t tag, FuserMaker maker, const kolm::xml::form::Element* form);

// The table routines that run a class-based dumper or fuser for gTableTag: its failure is
// reported once and fails the operand, and the object is destroyed on every path.
void RunTableDumper(KmemHandle font, USNBlock* usn);
void RunTableFuser(KmemHandle font, USNBlock* usn);

struct NoTableFuser {};

template <class Base, class Class>
std::unique_ptr<Base> MakeTableObject(KmemHandle font, uint32_t tag) {
  // Most classes know their own tag; one class serving several tags takes it.
  if constexpr (std::is_constructible_v<Class, KmemHandle, uint32_t>) {
    return std::make_unique<Class>(font, tag);
  } else {
    (void)tag;
    return std::make_unique<Class>(font);
  }
}

// A fuser's document is checked against the form before the fuser sees an element of it.
template <class Dumper, class Fuser = NoTableFuser>
struct TableClassRegistration {
  TableClassRegistration(std::initializer_list<uint32_t> tags,
                         const kolm::xml::form::Element* form = nullptr) {
    for (uint32_t tag : tags) {
      RegisterTableDumperClass(tag, MakeTableObject<TTableDumper, Dumper>);
      if constexpr (!std::is_same_v<Fuser, NoTableFuser>) {
        RegisterTableFuserClass(tag, MakeTableObject<TTableFuser, Fuser>, form);
      }
    }
  }
};

}  // namespace kolmxml

#endif
