#pragma once
// The register block of the DOS services: what a program loads before INT 21h and reads after.

#include <cstdint>

namespace volsum::dos {

/// The general registers, the carry flag and the two data segments of one INT 21h call.
/// A segment is modelled as the base address of the program's memory it names, so the far
/// address DS:DX is ds + dx; a null segment names no memory (the call then fails).
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  bool carry = false;
  std::uint8_t* ds = nullptr;
  std::uint8_t* es = nullptr;
};

/// The low byte (AL, BL, CL, DL) of a 16-bit register.
inline std::uint8_t lowByte(std::uint16_t reg) { return static_cast<std::uint8_t>(reg & 0xFFu); }
/// The high byte (AH, BH, CH, DH) of a 16-bit register.
inline std::uint8_t highByte(std::uint16_t reg) { return static_cast<std::uint8_t>(reg >> 8); }
/// The 16-bit register made of a high and a low byte.
inline std::uint16_t makeWord(std::uint8_t high, std::uint8_t low) {
  return static_cast<std::uint16_t>((high << 8) | low);
}

/// Little-endian access to a record in the program's memory.
inline void putWord(std::uint8_t* at, std::uint16_t v) {
  at[0] = lowByte(v);
  at[1] = highByte(v);
}
inline void putDword(std::uint8_t* at, std::uint32_t v) {
  putWord(at, static_cast<std::uint16_t>(v & 0xFFFFu));
  putWord(at + 2, static_cast<std::uint16_t>(v >> 16));
}
inline std::uint16_t getWord(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
inline std::uint32_t getDword(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(getWord(at)) |
         (static_cast<std::uint32_t>(getWord(at + 2)) << 16);
}

}  // namespace volsum::dos
