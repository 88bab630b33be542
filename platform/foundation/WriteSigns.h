// While a test program runs, the homes of whoever runs it are watched (ProgramSandbox): a change
// there fails the program only when one of the program's own processes made it, and is otherwise
// told as something another program did meanwhile (the user's own tidora, a shell). The writers
// of this layer tell here what they are about to change: in the processes of a test program, and
// in the programs they start, a change inside a watched home leaves a sign in the program's
// private folder naming the path. Outside the tests nothing is watched, and the cost is a getenv.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The variable that names the watched homes, one a line, for the processes of a test program.
inline constexpr char kWatchedHomesVariable[] = "TIDORA_TEST_WATCHED";
// The folder, in a test program's private folder, where the signs are left.
inline constexpr char kWriteSignsFolder[] = "write-signs";

// Leaves a sign when `path` (made absolute against the working folder) lies in a watched home.
// Any thread; never fails the write it comes before.
void noteChangeOf(const std::filesystem::path& path);

// The paths the signs in `privateFolder` name, in no order.
std::vector<std::filesystem::path> writeSignsIn(const std::filesystem::path& privateFolder);

}  // namespace platform
