#pragma once

// The compiled table (utz_table.cpp, generated) as the lookups see it.

#include "utz.h"

extern const char utz_table_release[];
extern const utz_zone_t utz_table_zones[];
extern const size_t utz_table_zone_count;
