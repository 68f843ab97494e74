/*
 * Makes command progress windows from one swappable shared source, or the platform dialog while no
 * source is set.
 */
#include "filemanager/CommandProgress.h"

#include <utility>

namespace {
CommandProgressSource& Source()
{
    static CommandProgressSource source;
    return source;
}
} // namespace

std::unique_ptr<platform::OperationProgress> MakeCommandProgress(const std::string& title)
{
    return Source() ? Source()(title) : platform::MakeProgressDialog(title);
}

CommandProgressSource SetCommandProgressSource(CommandProgressSource source)
{
    // Returns the previous source so a caller can put it back.
    return std::exchange(Source(), std::move(source));
}
