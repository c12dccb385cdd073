// Per-row tables of the listed S-boxes (rows of sc4): how rows are related by the 24 input-bit
// permutations and by inversion (class_tables::per and inv). init_dsi builds them once the
// class tables of a list are loaded; afterwards every run only reads them. Which rows a run
// has reached is the run's own table (run_context::dn).
#pragma once

#include "classes/quikfnd3.h"

// init_dsi ("direct S-box index"): builds t.per and t.inv from t.sc4 once a list is loaded.
void init_dsi(class_tables& t);
