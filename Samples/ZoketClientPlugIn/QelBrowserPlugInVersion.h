// What browsers learn of the module from the module itself: the content type
// it handles, by which pages embed it, its product name and its description.
#pragma once

#define QEL_BROWSERPLUGIN_MIME_TYPE_TEXT "application/x-ZoketClientPlugIn-4.1.12.8"
#define QEL_BROWSERPLUGIN_FILE_DESCRIPTION_TEXT "Zoket Client Web-Browser Plugin"
#define QEL_BROWSERPLUGIN_PRODUCT_NAME_TEXT "Zoket Client Plug-in"

constexpr const char* QEL_BROWSERPLUGIN_MIME_TYPE = QEL_BROWSERPLUGIN_MIME_TYPE_TEXT;
constexpr const char* QEL_BROWSERPLUGIN_PRODUCT_NAME = QEL_BROWSERPLUGIN_PRODUCT_NAME_TEXT;
constexpr const char* QEL_BROWSERPLUGIN_FILE_DESCRIPTION = QEL_BROWSERPLUGIN_FILE_DESCRIPTION_TEXT;
// "type::description", as plug-in modules give it.
constexpr const char* QEL_BROWSERPLUGIN_MIME_DESCRIPTION =
    QEL_BROWSERPLUGIN_MIME_TYPE_TEXT "::" QEL_BROWSERPLUGIN_FILE_DESCRIPTION_TEXT;
