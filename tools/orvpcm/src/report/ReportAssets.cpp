// The report page's style sheet and script.

#include "report/ReportAssets.h"

namespace orvpcm {

// Holds the page's look and behaviour as two raw string literals, tied together by the names they
// share. The script finds its elements through button.seek, .zoom, .status and aria-expanded, and
// the style gives the same names their look: the button whose aria-expanded is true is filled with
// the accent colour, and close-ups still hidden are kept off paper. The markup has to use these
// names as well, so renaming one means changing the style, the script and the code that writes the
// elements. Everything between the delimiters reaches the browser as it stands, comments included.
const char kReportStyle[] = R"css(
:root { color-scheme: light; --text: #1a1a1a; --muted: #4a4a4a; --line: #c4c4c8;
  --band: #f2f3f5; --accent: #0b4f9c; --new: #a30000; --warn: #7a4a00; }
* { box-sizing: border-box; }
body { margin: 0; color: var(--text); background: #fff;
  font: 16px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif; }
header, nav, main, footer { max-width: 1240px; margin: 0 auto; padding: 0 16px; }
header { padding-top: 12px; }
h1 { font-size: 1.6rem; margin: .4rem 0; }
h2 { font-size: 1.3rem; margin: 1.6rem 0 .4rem; padding-top: .8rem; border-top: 2px solid var(--line); }
h3 { font-size: 1.05rem; margin: 1rem 0 .3rem; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: 2px 16px; margin: .4rem 0; }
dl.facts dt { font-weight: 600; }
dl.facts dd { margin: 0; }
.path { font-family: "DejaVu Sans Mono", Menlo, Consolas, monospace; font-size: .9em;
  overflow-wrap: anywhere; }
.muted { color: var(--muted); }
.new { color: var(--new); font-weight: 600; }
.problem { color: var(--warn); }
.table-wrap { overflow-x: auto; max-width: 100%; }
table { border-collapse: collapse; font-size: .9rem; margin: .3rem 0 .8rem; }
caption { text-align: left; font-weight: 600; padding: 2px 0 4px; }
th, td { padding: 4px 8px; border-bottom: 1px solid var(--line); text-align: left;
  vertical-align: top; }
thead th { background: var(--band); border-bottom: 2px solid var(--line); }
.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
/* A name in a table keeps a readable width; a narrow screen scrolls the table instead. */
td.path { min-width: 14em; }
tr.is-new td { background: #fff4f4; }
img { max-width: 100%; height: auto; display: block; border: 1px solid var(--line); }
figure { margin: .6rem 0; }
figcaption { font-size: .9rem; color: var(--muted); }
.players { display: grid; grid-template-columns: repeat(auto-fill, minmax(300px, 1fr)); gap: 8px 16px; }
.players figure { margin: 0; }
audio { width: 100%; }
button.seek { font: inherit; font-size: .9rem; color: var(--accent); background: #fff;
  border: 1px solid var(--accent); border-radius: 4px; padding: 2px 8px; cursor: pointer;
  white-space: nowrap; }
button.seek:hover { background: #e8f0fb; }
button.seek[aria-expanded="true"] { background: var(--accent); color: #fff; }
:focus-visible { outline: 3px solid #1a5fb4; outline-offset: 2px; }
.zoom { background: var(--band); padding: 8px; border-radius: 4px; }
.status { min-height: 1.4em; font-size: .9rem; }
details { margin: .4rem 0; }
summary { cursor: pointer; font-weight: 600; }
pre.log { overflow-x: auto; white-space: pre; font-size: .85rem; background: var(--band);
  padding: 8px; margin: .3rem 0; }
nav ul { padding-left: 1.2rem; margin: .3rem 0; }
a { color: var(--accent); }
@media (max-width: 640px) {
  body { font-size: 15px; }
  header, nav, main, footer { padding: 0 10px; }
  dl.facts { grid-template-columns: 1fr; }
  dl.facts dd { margin-bottom: 4px; }
  th, td { padding: 3px 5px; }
}
@media print {
  body { font-size: 11pt; }
  audio, .status, nav { display: none; }
  button.seek { border: none; padding: 0; color: inherit; background: none; }
  .table-wrap { overflow: visible; }
  .zoom[hidden] { display: none; }
  h2 { break-before: auto; break-after: avoid; }
  figure, tr { break-inside: avoid; }
  a { color: inherit; text-decoration: none; }
}
)css";

// Works with data-seek in seconds: with a lead of 0.050, an event at 1.234 sets the player to
// 1.184, and one at 0.020 is held at 0. A missing lead counts as 0. Each seek button must sit
// inside a section, because the player's status line and the close-ups are looked up there; all of
// that section's close-ups are hidden before one is shown, so a section has one open at most. The
// status goes in as textContent, so a point's name is never parsed as markup. Only details that
// printing opened are remembered, so those the reader had opened stay open afterwards.
const char kReportScript[] = R"js(
(function () {
  'use strict';
  var lead = parseFloat(document.body.dataset.seekLead) || 0;
  function show(button) {
    var section = button.closest('section');
    var audio = document.getElementById(button.dataset.audio || '');
    var seconds = parseFloat(button.dataset.seek);
    if (audio && isFinite(seconds)) audio.currentTime = Math.max(0, seconds - lead);
    section.querySelectorAll('button.seek[aria-expanded]').forEach(function (other) {
      other.setAttribute('aria-expanded', 'false');
    });
    section.querySelectorAll('.zoom').forEach(function (zoom) { zoom.hidden = true; });
    var zoom = button.dataset.zoom ? document.getElementById(button.dataset.zoom) : null;
    if (zoom) {
      zoom.hidden = false;
      button.setAttribute('aria-expanded', 'true');
      zoom.scrollIntoView({block: 'nearest'});
    }
    var status = section.querySelector('.status');
    if (status) {
      status.textContent = (audio ? 'Player of ' + button.dataset.point + ' set to ' +
          audio.currentTime.toFixed(3) + ' s. ' : '') +
          (zoom ? 'Close-up of the event below the events.' : 'No close-up drawn for it.');
    }
  }
  document.addEventListener('click', function (event) {
    var button = event.target.closest('button.seek');
    if (button) show(button);
  });
  var opened = [];
  window.addEventListener('beforeprint', function () {
    document.querySelectorAll('details:not([open])').forEach(function (details) {
      details.open = true;
      opened.push(details);
    });
  });
  window.addEventListener('afterprint', function () {
    opened.forEach(function (details) { details.open = false; });
    opened = [];
  });
})();
)js";

}  // namespace orvpcm
