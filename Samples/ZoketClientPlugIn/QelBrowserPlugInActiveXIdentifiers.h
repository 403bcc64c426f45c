// The identities of the ActiveX control, generated once and used alike by
// the type library, the class factory, verb enumeration, registration and
// containers (the plug-in host included). Header-only, so that a container
// can name the control without linking the plug-in.
//
// Type library "QelBrowserPlugIn", version 1.0, "Zoket PlugIn":
// - dual interface IQelBrowserPlugIn, "Zoket ActiveX PlugIn Control", with
//   the one method `get`;
// - creatable control class QelBrowserPlugInObject, "Zoket ActiveX PlugIn".
#pragma once

#include "Platform/QelPlatformComTypes.h"
#include "ZoketClientPlugIn/QelBrowserPlugInVersion.h"

// {16F317DB-4F6F-4FFA-9283-5785651F0799}
inline constexpr GUID LIBID_QelBrowserPlugIn = {
    0x16F317DB, 0x4F6F, 0x4FFA, {0x92, 0x83, 0x57, 0x85, 0x65, 0x1F, 0x07, 0x99}};
// {67087C6E-F820-4963-95BC-FE4191755F2D}
inline constexpr IID IID_IQelBrowserPlugIn = {
    0x67087C6E, 0xF820, 0x4963, {0x95, 0xBC, 0xFE, 0x41, 0x91, 0x75, 0x5F, 0x2D}};
// {EADE2FDA-E7FE-47E6-9EDF-D6D08A59601B}
inline constexpr CLSID CLSID_QelBrowserPlugInObject = {
    0xEADE2FDA, 0xE7FE, 0x47E6, {0x9E, 0xDF, 0xD6, 0xD0, 0x8A, 0x59, 0x60, 0x1B}};

// The registered names of the control.
constexpr const char* QEL_BROWSERPLUGIN_CLASS_NAME = "Zoket Browser PlugIn";
constexpr const char* QEL_BROWSERPLUGIN_PROGID = "Zoket.QelBrowserPlugIn";
