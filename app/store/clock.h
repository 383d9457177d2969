#pragma once

// Time services live with the platform layer; the store is given them.
#include "app/platform/clock.h"
