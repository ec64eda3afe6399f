/*
 * Builds the byte values that dialog templates carry and keeps the pointer to the program's
 * resource set, which is neither copied nor owned.
 */
#include "platform/pm/templates/dialog_template.h"

namespace volsum::pm {
namespace {

const ResourceSet* gResources = nullptr;

// Low byte first whatever the host's byte order: 0x0352 becomes 52 03.
void putShort(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

PresParam presParamRgb(ULONG id, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // Red 255, green 128, blue 0 is stored as 00 80 FF 00.
  return PresParam{id, {blue, green, red, 0}};
}

PresParam presParamText(ULONG id, const std::string& text) {
  PresParam p{id, std::vector<std::uint8_t>(text.begin(), text.end())};
  p.value.push_back(0);
  return p;
}

std::vector<std::uint8_t> sliderControlData(USHORT scale1Increments, USHORT scale1Spacing,
                                            USHORT scale2Increments, USHORT scale2Spacing) {
  std::vector<std::uint8_t> out;
  // The structure's own size leads, followed by five more 16-bit values.
  putShort(out, sizeof(SLDCDATA));
  putShort(out, 0);
  putShort(out, scale1Increments);
  putShort(out, scale1Spacing);
  putShort(out, scale2Increments);
  putShort(out, scale2Spacing);
  return out;
}

void setProgramResources(const ResourceSet* resources) { gResources = resources; }
const ResourceSet* programResources() { return gResources; }

}  // namespace volsum::pm
