// The library the "missing library" test module needs; it is never where the
// dynamic linker looks.
extern "C" __attribute__((visibility("default"))) int kavorin_test_needed() {
    return 1;
}
