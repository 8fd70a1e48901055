// `orvpcm report`'s page: one self-contained HTML file showing a whole reproduction.
#ifndef ORV_ORVPCM_HTMLREPORT_H
#define ORV_ORVPCM_HTMLREPORT_H

#include "report/ReportOptions.h"

namespace orvpcm {

/**
 * Writes the page for @p options: a header (inputs, the markers' time span, totals, version);
 * per stream group the compare table and picture, each dump's stats rows and player, and its
 * events, each with a button that sets the player to just before it and shows a pre-drawn
 * close-up; the entries that are not dumps or could not be read, with the reason; the audio
 * logs. Everything taken from the file system is escaped. Images and (unless linkAudio) the
 * audio are inlined as data: URLs, streamed into the page in bounded memory; the page, and each
 * linked WAV file, appears only when complete (OutputFile). Checks the outputs before reading
 * anything. Throws ToolError for an input the other commands refuse, for inputs without a dump
 * or an audio log, or a failed write.
 */
ReportSummary writeReport(const ReportOptions& options);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_HTMLREPORT_H
