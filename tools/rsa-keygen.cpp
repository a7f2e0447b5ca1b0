// rsa-keygen PRIVATE_FILE PUBLIC_FILE
//
// Makes a new RSA key pair for the server's login blocks: a 512-bit modulus
// (the most the client can use) and the public exponent 65537, from the
// operating system's random source. Each file gets two lines of lower-case
// hex digits, an even number of them, in the settings form:
//
//   PRIVATE_FILE (mode 0600, the server's secret):
//     rsa_exponent = <private exponent>
//     rsa_modulus = <modulus>
//   PUBLIC_FILE (for clients; their world list takes the two texts):
//     rsa_exponent = <public exponent, 010001>
//     rsa_modulus = <modulus>
//
// The private lines belong in the [server] section of the settings file.
// Neither file may exist yet: a key is never overwritten. Exit status 0 on
// success, 1 with a message otherwise.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "protocol/rsa.h"

namespace {

void wipe(std::string* text)
{
    std::memset(text->data(), 0, text->size());
    text->clear();
}

// Writes the two lines to a file that must not exist yet.
bool write_key_file(const char* path, mode_t mode, const std::string& exponent,
                    const std::string& modulus)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        std::fprintf(stderr, "rsa-keygen: cannot create %s: %s\n", path, std::strerror(errno));
        return false;
    }
    std::string text = "rsa_exponent = " + exponent + "\nrsa_modulus = " + modulus + "\n";
    const char* p = text.data();
    size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (close(fd) != 0) {
        ok = false;
    }
    wipe(&text);
    if (!ok) {
        std::fprintf(stderr, "rsa-keygen: cannot write %s: %s\n", path, std::strerror(errno));
        unlink(path);
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: rsa-keygen PRIVATE_FILE PUBLIC_FILE\n", stderr);
        return 1;
    }
    const char* private_path = argv[1];
    const char* public_path = argv[2];
    if (access(private_path, F_OK) == 0 || access(public_path, F_OK) == 0) {
        std::fprintf(stderr, "rsa-keygen: %s or %s exists already; a key is never overwritten\n",
                     private_path, public_path);
        return 1;
    }
    rsa_key_text key;
    if (rsa_generate_key(RSA_CLIENT_MODULUS_BITS, &key) != 0) {
        std::fputs("rsa-keygen: key generation failed\n", stderr);
        return 1;
    }
    bool ok = write_key_file(private_path, 0600, key.private_exponent, key.modulus);
    wipe(&key.private_exponent);
    if (!ok) {
        return 1;
    }
    if (!write_key_file(public_path, 0644, key.public_exponent, key.modulus)) {
        unlink(private_path);
        return 1;
    }
    std::printf("wrote a %d-bit key: private half %s, public half %s\n", RSA_CLIENT_MODULUS_BITS,
                private_path, public_path);
    return 0;
}
