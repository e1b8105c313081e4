#ifndef ZANSVM_INTERFACE_ZANSVMEXPORT_H
#define ZANSVM_INTERFACE_ZANSVMEXPORT_H

// Classes that form the library's interface with its host carry ZANSVM_EXPORT;
// everything else stays hidden in the shared library.
#if defined(_WIN32)
#  if defined(ZANSVM_BUILDING)
#    define ZANSVM_EXPORT __declspec(dllexport)
#  else
#    define ZANSVM_EXPORT __declspec(dllimport)
#  endif
#else
#  define ZANSVM_EXPORT __attribute__((visibility("default")))
#endif

#endif
