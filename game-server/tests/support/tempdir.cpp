/*
 * Makes a uniquely named directory on construction, writes test files into it and deletes the tree
 * on destruction.
 */
#include "tempdir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

tempdir::tempdir()
{
    // mkdtemp replaces the X characters in place, so templ holds the real name afterwards.
    std::string templ = "/tmp/dhc-test-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

tempdir::~tempdir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path tempdir::write(const std::string &name, const std::string &text) const
{
    std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!f)
        throw std::runtime_error("cannot write " + p.string());
    return p;
}
