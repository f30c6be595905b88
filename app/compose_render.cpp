// SPDX-License-Identifier: GPL-3.0-or-later
#include <glib.h>
#include <malloc.h>

#include <memory>

#include "app/parts.h"
#include "files/pdf_renderer.h"

namespace app {

RenderPart composeRender(common::MainQueue& mainQueue, const std::shared_ptr<bridge::Bridge>& bridge) {
    RenderPart part;
    files::RenderLimits limits;
    limits.helperPath = files::defaultHelperPath();
    part.abandon = limits.abandon;
    part.waiters = std::make_unique<common::Workers>(mainQueue, 2);
    part.renderer =
        std::make_shared<files::PdfRenderer>(std::weak_ptr<bridge::PageSink>(bridge), *part.waiters, std::move(limits));
    // The pages' data URLs and the page calls carrying them come and go in blocks of up to a few
    // megabytes, and glibc keeps what they leave free (22 MiB after a first import,
    // bench_pdf_import) until told to give it back. A second after the last page call WebKit has
    // let go of them all; the trim takes under a millisecond.
    part.renderer->setRequestEnded([] {
        g_timeout_add_once(
            1000, [](gpointer) noexcept { malloc_trim(0); }, nullptr);
    });
    bridge::addRenderCommands(bridge->commands(), part.renderer);
    return part;
}

void RenderPart::abandonRenders() {
    if (abandon) *abandon = true;
}

}  // namespace app
