// Field layouts that a comparator and a dumper of one table share.
#ifndef KOLMCOMPARE_FIELD_LISTS_H
#define KOLMCOMPARE_FIELD_LISTS_H

#include <span>

#include "TableComparator.h"

namespace kolmcompare {

std::span<const FieldLayout> HheaFields();
std::span<const FieldLayout> MaxpFields();
std::span<const FieldLayout> HstyFields();

}  // namespace kolmcompare

#endif
