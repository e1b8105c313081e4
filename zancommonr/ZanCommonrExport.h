/*
 * Defines the macro that exports the library's symbols when it is built and imports them for its
 * users.
 */
#ifndef ZANCOMMONR_ZANCOMMONREXPORT_H
#define ZANCOMMONR_ZANCOMMONREXPORT_H

#if defined(_WIN32)
#  if defined(ZANCOMMONR_BUILDING)
#    define ZANCOMMONR_EXPORT __declspec(dllexport)
#  else
#    define ZANCOMMONR_EXPORT __declspec(dllimport)
#  endif
#else
#  define ZANCOMMONR_EXPORT __attribute__((visibility("default")))
#endif

#endif
