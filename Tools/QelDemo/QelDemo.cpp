// Small demonstration of the foundation runtime until the plug-in host exists.
#include "QelOs.h"

#include <cstdio>

int main() {
  std::printf("ZoketClient foundation demo\n");
  return 0;
}
