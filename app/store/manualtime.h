#pragma once

#include "app/platform/manualtime.h"
