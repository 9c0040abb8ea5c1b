// A shared library that loads but has no Source Manager entry point.
extern "C" __attribute__((visibility("default"))) int NotASourceManager() { return 0; }
