// The Media Foundation attribute and interface GUIDs the encoder set-up uses,
// held as the program's own constants with their public values, so that the
// set-up does not depend on how a platform's headers define or link them.
#pragma once

#include "platform/win32.h"

// MFT_FRIENDLY_NAME_Attribute: the transform's display name.
inline constexpr GUID kFriendlyName = {0x314ffbae, 0x5b41, 0x4c95, {0x9c, 0x19, 0x4e, 0x7d, 0x58, 0x6f, 0xac, 0xe3}};
// MF_TRANSFORM_ASYNC: non-zero for a transform that works asynchronously.
inline constexpr GUID kAsync = {0xf81a699a, 0x649a, 0x497d, {0x8c, 0x73, 0x29, 0xf8, 0xfe, 0xd6, 0xad, 0x7a}};
// MF_TRANSFORM_ASYNC_UNLOCK: must be set before an asynchronous transform is used.
inline constexpr GUID kAsyncUnlock = {0xe5666d6b, 0x3422, 0x4eb6, {0xa4, 0x21, 0xda, 0x7d, 0xb1, 0xf8, 0xe2, 0x07}};
// MF_LOW_LATENCY: asks the transform for low-latency operation.
inline constexpr GUID kMfLowLatency = {0x9c27891a, 0xed7a, 0x40e1, {0x88, 0xe8, 0xb2, 0x27, 0x27, 0xa0, 0x24, 0xee}};
// MFT_ENUM_ADAPTER_LUID: the adapter whose hardware transforms MFTEnum2
// lists, an 8-byte LUID blob.
inline constexpr GUID kEnumAdapterLuid = {0x1d39518c, 0xe220, 0x4da8, {0xa0, 0x7f, 0xba, 0x17, 0x25, 0x52, 0xd6, 0xb1}};
// MFT_ENUM_HARDWARE_URL_Attribute: a hardware transform's device, an opaque
// string set on the activation objects the enumeration makes.
inline constexpr GUID kHardwareUrl = {0x2fb866ac, 0xb078, 0x4942, {0xab, 0x6c, 0x00, 0x3d, 0x05, 0xcd, 0xa6, 0x74}};
// MFT_TRANSFORM_CLSID_Attribute: the class of the transform an activation
// object makes.
inline constexpr GUID kTransformClsid = {0x6821c42b, 0x65a4, 0x4e82, {0x99, 0xbc, 0x9a, 0x88, 0x20, 0x5e, 0xcd, 0x0c}};
// IID_ICodecAPI: the encoder-settings interface.
inline constexpr GUID kIidCodecApi = {0x901db4c7, 0x31ce, 0x41a2, {0x85, 0xdc, 0x8f, 0xa0, 0xbf, 0x41, 0xb8, 0xda}};
