#pragma once
// The catalogue database: state, schema, check and repair, opening, lookups
// and derived performer data.

#include "catalogue/catalogue_state.h"
#include "catalogue/catalogue_window.h"
#include "catalogue/check_repair.h"
#include "catalogue/lookups.h"
#include "catalogue/open_catalogue.h"
#include "catalogue/performers.h"
#include "catalogue/schema.h"
