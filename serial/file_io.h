#pragma once
// The few file operations whose safe form differs between the platforms: appending a line,
// replacing a file in one step, moving without replacing, reading a whole file.
// Errors are errno values (Windows errors are translated to the nearest one).

#include <cstdio>
#include <string>
#include <string_view>

// Appends data to path, creating it readable and writable by its owner only. True when all of
// it was written.
bool AppendToFile(const std::string& path, std::string_view data);

// Writes content to a new file beside path (named workName, replacing one left there, or a fresh
// unique name when workName is empty), flushes it to disk and puts it in place of path in one
// step. 0 or an errno; on failure path is as it was and the new file is gone.
int ReplaceFileContent(const std::string& path, std::string_view content,
                       const std::string& workName = "");

// Moves from to to unless to exists. 0, EEXIST when to is taken, or another errno.
int MoveFileNoReplace(const std::string& from, const std::string& to);

// The whole content of path. 0, an errno of the open or the read, or ENOMEM.
int ReadFileText(const std::string& path, std::string& text);

// Creates and removes a file of a fresh name in folder. 0 or the errno of the creation.
int ProbeFolderWritable(const std::string& folder);

// Opens path for reading in binary mode, not inherited by programs started meanwhile.
std::FILE* OpenForReading(const std::string& path);
