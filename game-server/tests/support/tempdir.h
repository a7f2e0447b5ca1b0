// A fresh directory under /tmp for one test, removed with everything in it
// when the owner goes out of scope.
#pragma once

#include <filesystem>
#include <string>

class tempdir {
  public:
    tempdir();
    ~tempdir();
    tempdir(const tempdir &) = delete;
    tempdir &operator=(const tempdir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Path of `name` inside the directory.
    std::filesystem::path file(const std::string &name) const { return path_ / name; }
    // Writes `text` to `name` inside the directory (creating parent folders)
    // and returns its path.
    std::filesystem::path write(const std::string &name, const std::string &text) const;

  private:
    std::filesystem::path path_;
};
