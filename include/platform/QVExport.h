// Symbols a library exports to its loader; everything else stays inside the module.
#pragma once
#define QV_EXPORT __attribute__((visibility("default")))
#define QV_EXTERN_C extern "C" QV_EXPORT
