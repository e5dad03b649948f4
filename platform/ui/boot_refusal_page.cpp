/*
 * Keeps one complete HTML document as a constant and hands out a view of it, with styles and
 * drawing inline and its light and dark colours chosen by the reader's colour scheme.
 */
#include "platform/ui/boot_refusal_page.h"

namespace tavlin::platform {

namespace {

// The set-up page's look, written out here: its tokens, type and brand mark.
constexpr std::string_view kPage = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Tavlin</title>
<style>
  :root { color-scheme: light dark; --card: light-dark(#FFFFFF, #1E1F20); --ink: light-dark(#1F1F1F, #E3E3E3);
    --ink2: light-dark(#444746, #C4C7C5); }
  html, body { margin: 0; height: 100%; }
  body { font: 14px/1.5 Inter, system-ui, -apple-system, "Segoe UI", sans-serif; color: var(--ink);
    background: var(--card); -webkit-font-smoothing: antialiased; }
  main { padding: 28px 32px 12px; max-width: 420px; }
  svg { width: 44px; height: 44px; margin-bottom: 16px; }
  h1 { font-size: 22px; font-weight: 500; line-height: 1.3; margin: 0 0 8px; }
  p { margin: 0 0 12px; color: var(--ink2); }
</style>
</head>
<body>
<main>
<svg viewBox="0 0 96 96" aria-hidden="true" focusable="false"><circle cx="48" cy="48" r="46" fill="#0B57D0"/><path d="M54.3 31.14A18 18 0 1 1 41.7 31.14M67.01 34.19A23.5 23.5 0 1 1 55.26 25.65M76.99 47.19A29 29 0 1 1 71.93 31.62M76.84 66.94A34.5 34.5 0 1 1 82.46 49.63M62.69 85.2A40 40 0 1 1 78.84 73.47" fill="none" stroke="#fff" stroke-width="2.6" stroke-linecap="round"/><circle cx="48" cy="48" r="11" fill="#fff"/><circle cx="48" cy="48" r="2.6" fill="#0B57D0"/></svg>
<h1>This window address no longer opens</h1>
<p>Each window address opens its window once, within 10 minutes. This one was already used or has expired.</p>
<p>To bring the window back, start Tavlin again, or use its icon in the tray.</p>
</main>
</body>
</html>
)";

}  // namespace

// The view points into a string literal, so it stays valid for the whole run and needs no copy. No
// request data goes into the text, so nothing has to be escaped. When the page is edited, a
// closing parenthesis must not stand directly before a double quote, since that pair ends the raw
// string.
std::string_view boot_refusal_page() { return kPage; }

}  // namespace tavlin::platform
