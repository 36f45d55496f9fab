/* The parent project's own library, which must be built as the parent chose. */
int parent_library_version(void) {
    return 1;
}
