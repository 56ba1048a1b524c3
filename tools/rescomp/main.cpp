// rescomp: compiles a resource script (Windows .rc syntax, the subset the
// program uses) into a C++ source that carries the resources and registers
// them with the Win32 stand-in at start-up.
//
//   rescomp SCRIPT.rc -o OUT.cpp [-I DIR]... [--depfile OUT.d]
//
// The script is preprocessed (preprocessor.h), parsed into resources
// (parser.h) and written out as C++ (writer.h).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "compile_error.h"
#include "parser.h"
#include "preprocessor.h"
#include "writer.h"

namespace fs = std::filesystem;
using namespace rescomp;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: rescomp SCRIPT.rc -o OUTPUT.cpp [-I DIR]... [--depfile FILE.d]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string script, output, depfile;
    std::vector<std::string> searchDirs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "-o" || a == "-I" || a == "--depfile") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "-o")
                output = v;
            else if (a == "-I")
                searchDirs.push_back(v);
            else
                depfile = v;
        } else if (a.rfind("-I", 0) == 0 && a.size() > 2) {
            searchDirs.push_back(a.substr(2));
        } else if (!a.empty() && a[0] != '-' && script.empty()) {
            script = a;
        } else {
            return Usage();
        }
    }
    if (script.empty() || output.empty())
        return Usage();
    try {
        Preprocessed pp = Preprocess(script, searchDirs);
        Parsed parsed = Parse(std::move(pp.tokens), fs::path(script).parent_path(), searchDirs);
        WriteFileAtomically(output, Generate(parsed.resources, script, MakeTag(fs::absolute(output).string())));
        if (!depfile.empty()) {
            std::string deps = DepEscape(output) + ":";
            for (const std::string& d : pp.dependencies)
                deps += " \\\n  " + DepEscape(d);
            for (const std::string& d : parsed.dataFiles)
                deps += " \\\n  " + DepEscape(d);
            WriteFileAtomically(depfile, deps + "\n");
        }
    } catch (const CompileError& e) {
        std::fprintf(stderr, "%s\n", e.message.c_str());
        // A stale output must not let the build go on with old resources.
        std::error_code ec;
        fs::remove(output, ec);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rescomp: %s\n", e.what());
        std::error_code ec;
        fs::remove(output, ec);
        return 1;
    }
    return 0;
}
