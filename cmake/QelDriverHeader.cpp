// The source a precompiled header is built with (cmake/QelBuild.cmake,
// qel_add_driver_header); it holds nothing of its own.
