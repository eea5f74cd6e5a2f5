// A stub of the calls that put written data on the disk, for bench/run only:
// loaded with LD_PRELOAD into the tool, it shows what a run costs without its
// syncs. Nothing else may use it: a run with it is not safe against a power
// cut. Declares the calls itself, so that no header's noexcept or throw()
// on them gets in the way.
extern "C" {
int fsync(int) {
    return 0;
}
int fdatasync(int) {
    return 0;
}
int syncfs(int) {
    return 0;
}
void sync() {}
int sync_file_range(int, long, long, unsigned) {
    return 0;
}
}
