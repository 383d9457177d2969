#pragma once

#include "app/model/jsonio.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// Fuzz input becomes text the way files do: decoded as UTF-8 (broken bytes replaced), a
// byte-order mark kept.
inline QString fuzzText(const uint8_t *data, size_t size)
{
    return Kasumiba::textFromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}
