#pragma once
#include "RowScheme.h"

#include <memory>

namespace kurbo::render {

// The row scheme with the computing done ahead by a pool of worker threads and the fast
// vector kernel. The calling thread keeps the order of RunRowScheme exactly: it draws the rows
// 0, 2, 1, 4, 3, ... and asks for an event check at the same points, waiting whenever the row
// it needs next is not finished yet, and every cell it draws is the one RunRowScheme gives.
//
// The workers only ever read the job as it was when run() started and write rows of their
// own; they touch neither the sink nor the caller's buffers. They work at most a fixed number
// of rows ahead of the drawing, so memory grows with the width of the picture, not its area.
// The pool is made once, in the constructor, and waits idle between renders.
class RenderEngine {
public:
    // threads = 0 takes one worker per hardware thread.
    explicit RenderEngine(unsigned threads = 0);
    ~RenderEngine();
    RenderEngine(const RenderEngine&) = delete;
    RenderEngine& operator=(const RenderEngine&) = delete;

    unsigned threadCount() const;
    // How many workers are inside a render right now; 0 whenever run() is not running.
    unsigned busyWorkers() const;

    // Renders job with the semantics of RunRowScheme: drawRow and checkEvents are called on
    // this thread in the same order, with the same cells, and buffers hold the rows last
    // drawn. Returns true when the picture is complete and false when a check ended it; in
    // both cases no worker touches the job any more when it returns. A call made from inside
    // checkEvents of a running render is done on the calling thread alone.
    bool run(const RenderJob& job, RowBuffers& buffers, RowSink& sink);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kurbo::render
