// The style sheet and script that every report page carries inline.
#ifndef ORV_ORVPCM_REPORTASSETS_H
#define ORV_ORVPCM_REPORTASSETS_H

namespace orvpcm {

/** The page's CSS: readable from a phone's width to a desktop's, contrast of at least 4.5:1, a
 * visible focus ring, and a print layout without players. */
extern const char kReportStyle[];

/** The page's script: an event's button sets its player (data-audio, data-seek seconds, less the
 * lead) and shows its close-up (data-zoom); printing opens the collapsed logs. */
extern const char kReportScript[];

}  // namespace orvpcm

#endif  // ORV_ORVPCM_REPORTASSETS_H
