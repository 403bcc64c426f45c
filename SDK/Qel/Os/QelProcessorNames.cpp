#include "Os/Private/QelProcessorPrivate.h"

#include <iterator>

namespace {

constexpr const char* kUnknown = "Unknown";

constexpr const char* kVendorNames[] = {"Unknown", "Intel", "AMD", "ARM", "Qualcomm", "Apple"};

constexpr const char* kModelNames[] = {
    "Unknown",
    "Intel 486DX",
    "Intel 486SX",
    "Intel DX2",
    "Intel 486SL",
    "Intel SX2",
    "Intel DX4",
    "Intel Pentium",
    "Intel Pentium MMX",
    "Intel PentiumPro",
    "Intel PentiumII",
    "Intel Celeron",
    "Intel EP80579",
    "Intel PentiumIII",
    "Intel PentiumM",
    "Intel Core",
    "Intel Core2",
    "Intel Pentium4",
    "Intel Atom",
    "Intel Nehalem",
    "Intel Westmere",
    "Intel Sandy Bridge",
    "Intel Ivy Bridge",
    "Intel Haswell",
    "Intel Broadwell",
    "Intel Skylake",
    "Intel Kaby Lake",
    "AMD K5",
    "AMD K6",
    "AMD K7",
    "AMD K8",
    "AMD K10",
    "AMD Fusion",
    "AMD Bulldozer",
    "AMD Piledriver",
    "AMD Steamroller",
    "AMD Excavator",
    "AMD Bobcat",
    "AMD Jaguar",
    "AMD Puma",
    "ARM Cortex-A5",
    "ARM Cortex-A7",
    "ARM Cortex-A8",
    "ARM Cortex-A9",
    "ARM Cortex-A15",
    "ARM Cortex-A17",
    "ARM Cortex-A53",
    "ARM Cortex-A57",
    "ARM Cortex-A72",
    "ARM Cortex-A73",
    "Qualcomm Snapdragon S1",
    "Qualcomm Snapdragon S3",
    "Qualcomm Snapdragon S4 Plus",
    "Qualcomm Snapdragon S4 Pro",
    "Qualcomm Snapdragon 820/821, little core",
    "Qualcomm Snapdragon 820/821, big core",
    "Apple A6",
    "Apple A7",
    "Apple A8",
    "Apple A9",
    "Apple A10",
};

// Indexed by code - 1.
constexpr const char* kArmArchitectureNames[] = {"3", "4", "4T", "5", "5T", "5TE", "5TEJ", "6TEJ", "7", "8"};

// A signature row: extended family, extended model, family, model.
struct Signature {
  QelUint8 extendedFamily, extendedModel, family, model;
  QelProcessorModel code;
};

constexpr Signature kIntel[] = {
    {0, 0, 0x4, 0x0, 1},  {0, 0, 0x4, 0x1, 1},  {0, 0, 0x4, 0x2, 2},  {0, 0, 0x4, 0x3, 3},  {0, 0, 0x4, 0x7, 3},
    {0, 0, 0x4, 0x4, 4},  {0, 0, 0x4, 0x5, 5},  {0, 0, 0x4, 0x8, 6},  {0, 0, 0x5, 0x1, 7},  {0, 0, 0x5, 0x2, 7},
    {0, 0, 0x5, 0x3, 7},  {0, 5, 0x6, 0xC, 7},  {0, 0, 0x5, 0x4, 8},  {0, 0, 0x6, 0x1, 9},  {0, 0, 0x6, 0x3, 10},
    {0, 0, 0x6, 0x5, 10}, {0, 0, 0x6, 0x6, 11}, {0, 1, 0x6, 0x6, 11}, {0, 3, 0x6, 0x7, 11}, {0, 4, 0x6, 0xC, 11},
    {0, 1, 0x6, 0x5, 12}, {0, 0, 0x6, 0x7, 13}, {0, 0, 0x6, 0x8, 13}, {0, 0, 0x6, 0xA, 13}, {0, 0, 0x6, 0xB, 13},
    {0, 0, 0x6, 0x9, 14}, {0, 0, 0x6, 0xD, 14}, {0, 0, 0x6, 0xE, 15}, {0, 0, 0x6, 0xF, 16}, {0, 1, 0x6, 0x7, 16},
    {0, 0, 0xF, 0x0, 17}, {0, 0, 0xF, 0x1, 17}, {0, 0, 0xF, 0x2, 17}, {0, 0, 0xF, 0x3, 17}, {0, 0, 0xF, 0x4, 17},
    {0, 0, 0xF, 0x6, 17}, {0, 1, 0x6, 0xC, 18}, {0, 2, 0x6, 0x6, 18}, {0, 3, 0x6, 0x6, 18}, {0, 4, 0x6, 0xD, 18},
    {0, 1, 0x6, 0xA, 19}, {0, 1, 0x6, 0xD, 19}, {0, 1, 0x6, 0xE, 19}, {0, 2, 0x6, 0xE, 19}, {0, 2, 0x6, 0xF, 20},
    {0, 2, 0x6, 0xC, 20}, {0, 2, 0x6, 0x5, 20}, {0, 2, 0x6, 0xA, 21}, {0, 2, 0x6, 0xD, 21}, {0, 3, 0x6, 0xA, 22},
    {0, 3, 0x6, 0xE, 22}, {0, 3, 0x6, 0xC, 23}, {0, 3, 0x6, 0xF, 23}, {0, 4, 0x6, 0x5, 23}, {0, 4, 0x6, 0x6, 23},
    {0, 4, 0x6, 0x7, 24}, {0, 3, 0x6, 0xD, 24}, {0, 4, 0x6, 0xF, 25}, {0, 5, 0x6, 0xE, 25}, {0, 4, 0x6, 0xE, 25},
    {0, 8, 0x6, 0xE, 26}, {0, 9, 0x6, 0xE, 26},
};

constexpr Signature kAmd[] = {
    {0, 0, 0x5, 0x0, 27}, {0, 0, 0x5, 0x1, 27}, {0, 0, 0x5, 0x2, 27}, {0, 0, 0x5, 0x6, 28}, {0, 0, 0x5, 0x7, 28},
    {0, 0, 0x5, 0x8, 28}, {0, 0, 0x5, 0x9, 28}, {0, 0, 0x5, 0xD, 28}, {0, 0, 0x6, 0x2, 29}, {0, 0, 0x6, 0x3, 29},
    {0, 0, 0x6, 0x4, 29}, {0, 0, 0x6, 0x6, 29}, {0, 0, 0x6, 0x8, 29}, {0, 0, 0xF, 0x4, 30}, {0, 0, 0xF, 0x5, 30},
    {0, 2, 0xF, 0xB, 30}, {0, 2, 0xF, 0xC, 30}, {0, 2, 0xF, 0xF, 30}, {0, 4, 0xF, 0x3, 30}, {0, 6, 0xF, 0xB, 30},
    {1, 0, 0xF, 0x2, 31}, {1, 0, 0xF, 0x4, 31}, {1, 0, 0xF, 0x6, 31}, {1, 0, 0xF, 0x8, 31}, {1, 0, 0xF, 0xA, 31},
    {3, 0, 0xF, 0x1, 32}, {6, 0, 0xF, 0x1, 33}, {6, 0, 0xF, 0x2, 34}, {6, 1, 0xF, 0x0, 34}, {6, 1, 0xF, 0x3, 34},
    {6, 3, 0xF, 0x0, 35}, {6, 6, 0xF, 0x0, 36}, {6, 6, 0xF, 0x5, 36}, {5, 0, 0xF, 0x1, 37}, {7, 0, 0xF, 0x0, 38},
    {7, 3, 0xF, 0x0, 39},
};

static_assert(std::size(kModelNames) == 61 && std::size(kIntel) == 62 && std::size(kAmd) == 36);

template <QelSizeT N>
QelProcessorModel Lookup(const Signature (&rows)[N], QelUint signature) {
  const QelUint extendedFamily = signature >> 20 & 0xFF, extendedModel = signature >> 16 & 0xF;
  const QelUint family = signature >> 8 & 0xF, model = signature >> 4 & 0xF;
  for (const Signature& row : rows) {
    if (row.extendedFamily == extendedFamily && row.extendedModel == extendedModel && row.family == family &&
        row.model == model) {
      return row.code;
    }
  }
  return 0;
}

}  // namespace

const char* QelProcessorVendorGetName(QelProcessorVendor vendor) {
  return vendor < std::size(kVendorNames) ? kVendorNames[vendor] : kUnknown;
}

const char* QelProcessorModelGetName(QelProcessorModel model) {
  return model < std::size(kModelNames) ? kModelNames[model] : kUnknown;
}

const char* QelProcessorArmArchitectureGetName(QelUint code) {
  return code >= 1 && code <= std::size(kArmArchitectureNames) ? kArmArchitectureNames[code - 1] : kUnknown;
}

QelProcessorModel QelProcessorModelFromSignature_(QelProcessorVendor vendor, QelUint signature) {
  switch (vendor) {
    case QEL_PROCESSORVENDOR_Intel: return Lookup(kIntel, signature);
    case QEL_PROCESSORVENDOR_Amd: return Lookup(kAmd, signature);
    default: return 0;
  }
}
