/* The Kolm font framework's public interface: include this one header. */
#ifndef KOLM_H
#define KOLM_H

#include "KolmTypes.h"
#include "KolmStatus.h"
#include "KolmMemory.h"
#include "KolmVersion.h"

#endif
