// floor [--durable] MANIFEST: the I/O floor of one conversion, for bench/run.
// In one process it reads every input byte the manifest names once and writes
// every output byte once (the listing to standard output, the tables, the
// user appends); with --durable it then syncs each output file and each of
// their directories once. Uses only the standard library and POSIX.
//
// The manifest, one line each, inputs first (bench/run writes it from a run
// of the tool; a path is the rest of its line):
//   read BYTES PATH            the first BYTES of an input
//   create BYTES PATH          a file written anew
//   append BYTES PATH          bytes added at the end of a file
//   update OFFSET BYTES PATH   bytes written over a file in place
//   listing BYTES              the listing, to standard output
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = 1 << 20;

struct Output {
    std::string path;
    int descriptor = -1;
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "floor: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

void read_input(const std::string& path, unsigned long long bytes, std::vector<char>& block) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        fail("open " + path);
    }
    while (bytes > 0) {
        ssize_t got = ::read(descriptor, block.data(), std::min<unsigned long long>(bytes, kBlock));
        if (got <= 0) {
            break;
        }
        bytes -= static_cast<unsigned long long>(got);
    }
    ::close(descriptor);
}

void write_all(int descriptor, unsigned long long bytes, const std::vector<char>& block,
               const std::string& what) {
    while (bytes > 0) {
        ssize_t put =
            ::write(descriptor, block.data(), std::min<unsigned long long>(bytes, kBlock));
        if (put <= 0) {
            fail("write " + what);
        }
        bytes -= static_cast<unsigned long long>(put);
    }
}

int open_output(const std::string& kind, const std::string& path, unsigned long long offset) {
    int flags = O_WRONLY | O_CLOEXEC;
    if (kind == "create") {
        flags |= O_CREAT | O_TRUNC;
    } else if (kind == "append") {
        flags |= O_APPEND;
    }
    int descriptor = ::open(path.c_str(), flags, 0666);
    if (descriptor < 0) {
        fail("open " + path);
    }
    if (kind == "update" && ::lseek(descriptor, static_cast<off_t>(offset), SEEK_SET) < 0) {
        fail("seek " + path);
    }
    return descriptor;
}

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
    bool durable = argc == 3 && std::strcmp(argv[1], "--durable") == 0;
    if (argc != 2 && !durable) {
        std::fprintf(stderr, "usage: floor [--durable] MANIFEST\n");
        return 2;
    }
    std::ifstream manifest(argv[argc - 1]);
    if (!manifest) {
        fail(std::string("open ") + argv[argc - 1]);
    }
    std::vector<char> input(kBlock);
    const std::vector<char> zeros(kBlock, 0);
    std::vector<Output> outputs;
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string kind;
        unsigned long long offset = 0;
        unsigned long long bytes = 0;
        fields >> kind;
        if (kind == "update") {
            fields >> offset;
        }
        fields >> bytes;
        std::string path;
        std::getline(fields >> std::ws, path);
        if (kind == "read") {
            read_input(path, bytes, input);
            continue;
        }
        if (kind == "listing") {
            write_all(STDOUT_FILENO, bytes, zeros, "the listing");
            continue;
        }
        Output output{path, open_output(kind, path, offset)};
        write_all(output.descriptor, bytes, zeros, path);
        outputs.push_back(output);
    }
    std::set<std::string> directories;
    for (Output& output : outputs) {
        if (durable && ::fsync(output.descriptor) != 0) {
            fail("fsync " + output.path);
        }
        ::close(output.descriptor);
        directories.insert(directory_of(output.path));
    }
    if (durable) {
        for (const std::string& directory : directories) {
            int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (descriptor < 0 || ::fsync(descriptor) != 0) {
                fail("fsync " + directory);
            }
            ::close(descriptor);
        }
    }
    return 0;
}
