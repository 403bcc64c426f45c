#include "VideoCodec/QelCodecResult.h"

namespace {

constexpr const char* kUnknown = "Unknown error";

// Indexed by code; null marks a code without a text of its own.
constexpr const char* kH264Texts[] = {
    "Ok",
    nullptr,
    "General invalid value",
    "General error",
    "Memory allocation error",
    "OutputBufferCallback memory allocation error",
    "Invalid codec",
    "Invalid dependency layer",
    "Invalid quality layer",
    "Invalid dependency/quality layer",
    "Invalid temporal layer",
    "SPS not assigned yet",
    "Data buffer size too small",
    "# of PPS data buffer is too small",
    "Invalid size",
    "Base and enhancement layer temporal modes do not match",
    "Missing a reference frame",
    "No more buffer available in the frame list for the reconstructed image",
    "Sequence parameter set changed",
    "No initial parameter",
    "Missing base layer",
    "Incomplete NAL unit",
    "Invalid NAL byte",
    "Unsupported NAL type",
    "Too many start code emulations",
    "Unsupported slice type",
    "Possible duplicate slice",
    "The slice header contains an invalid value",
    "Invalid Sequence Parameter Set ID",
    "Invalid Picture Parameter Set ID",
    "Unsupported Sequence Parameter Set",
    "Unsupported Picture Parameter Set",
    "Unsupported macroblock mode",
    "Unsupported prediction type",
    nullptr,
    "Invalid bitstream",
    "Bitstream too large",
    "Invalid quantization parameter",
    "Illegal dependency",
    "Invalid temporal layering mode",
    "Unsupported rate control method",
    "Invalid search accuracy mode for motion estimation",
    "Invalid search range for motion estimation",
    "Invalid parameters for hierarchical motion estimation",
    "Unsupported spatial scalability type",
    "Cannot conceal",
    "Cannot conceal IDR",
    "No base image for single loop",
    "Invalid intra-refresh cycle",
    "Unsupported supplemental enhancement information",
    "SEI num too large",
    "Invalid bitstream for supplemental enhancement information",
    "Prefix NAL unit extension flag not supported",
    "Decoder is currently using all of its available threads; need to wait until a thread is available",
    "Unsupported resolution",
    "SPS can only change for IDR",
    "Decoder Error at Motion compensation; likely to be bitstream error",
    "Decoded image buffer is reset (possibly due to an error)",
    "No decoded image to output from the decoder",
    "Cannot conceal anymore",
    "Unsupported codec version",
    nullptr,
    "Resolution in configuration does not match the input picture resolution",
    "Wrong number of TL0 reference frames",
    "Unsupported input frame type. Must be I420.",
};

constexpr const char* kSpsTexts[] = {
    "Ok",
    "Invalid SPS ID",
    "Unsupported chroma format",
    "Unsupported luma bit depth",
    "Unsupported chroma bit depth",
    "Transform bypass not supported",
    "Scaling matix not supported",
    "Maximum frame num is too large",
    "Field coding is not supported",
    "Unsupported profile",
    "Unsupported extended_spatial_scalability",
    "Unsupported additional_extension_2",
    "General error",
};

constexpr const char* kH263Texts[] = {
    "Ok",
    nullptr,
    "Invalid codec",
    "Memory allocation errror",
    "Data buffer size too small",
    "Invalid size",
    "Unsupported input frame format. Must be I420.",
    "Missing a reference frame",
    "No initial parameter",
    "Too many start code emulations",
    "Unsupported slice type",
    "Unsupported macroblock mode",
    "Unsupported prediction type",
    "Invalid bitstream",
    "Bitstream too large",
    "Invalid quantization parameter",
    "Illegal dependency",
    "Unsupported rate control method",
    "Invalid search range for motion estimation",
    "Cannot conceal",
    "Invalid Intra-refresh cycle",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "General invalid value",
    "General error",
};

static_assert(sizeof(kH264Texts) / sizeof(kH264Texts[0]) == 65);
static_assert(sizeof(kSpsTexts) / sizeof(kSpsTexts[0]) == 13);
static_assert(sizeof(kH263Texts) / sizeof(kH263Texts[0]) == 27);

template <QelSizeT N>
const char* Lookup(const char* const (&texts)[N], QelUint code) {
  if (code >= N || texts[code] == nullptr) return kUnknown;
  return texts[code];
}

}  // namespace

const char* QelH264CodecResultToString(QelH264CodecResult code) { return Lookup(kH264Texts, code); }

const char* QelH264SpsResultToString(QelH264SpsResult code) { return Lookup(kSpsTexts, code); }

const char* QelH263CodecResultToString(QelH263CodecResult code) { return Lookup(kH263Texts, code); }
