#pragma once

// The JSON reader and writer together, for code that does both.
#include "app/model/jsonreader.h"
#include "app/model/jsonwriter.h"
