/*
 * Put functions append the low 8, 16 or 32 bits of a value least-significant byte first, so
 * Put32(out, 0x11223344) appends 44 33 22 11.
 */
#pragma once

// Little-endian builders for hand-made fixtures.

#include <QByteArray>

#include <cstdint>

inline void Put8(QByteArray &out, unsigned v)
{
    out.append(char(v & 0xFF));
}

inline void Put16(QByteArray &out, unsigned v)
{
    Put8(out, v);
    Put8(out, v >> 8);
}

inline void Put32(QByteArray &out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Poke overwrites bytes that already exist, so at + 1 (at + 3 for Poke32) must be inside the
// array.
inline void Poke16(QByteArray &bytes, int at, unsigned v)
{
    bytes[at] = char(v & 0xFF);
    bytes[at + 1] = char((v >> 8) & 0xFF);
}

inline void Poke32(QByteArray &bytes, int at, std::uint32_t v)
{
    Poke16(bytes, at, v & 0xFFFF);
    Poke16(bytes, at + 2, v >> 16);
}
