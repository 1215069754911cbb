#pragma once

namespace tarrowen {

// A source file as the project names it ("runtime/application/..."), not as the build saw it (an
// absolute path of the machine that built it, or one through the batch files' "../" steps): after
// the last "../", else from the project's top folder. Reports and the start-up log show this.
const char *project_relative(const char *file);

} // namespace tarrowen
