-- The conditions database: calibration tables in the schema calib.
--
-- Every table keeps its entries and never overwrites one: a new calibration
-- is a new entry. Each entry has
--   entry     a key that grows with every insertion,
--   run       the first run the entry applies to,
--   inserted  the time it was inserted,
-- and its payload. The newest entry is the one inserted last (greatest
-- inserted, then greatest entry); the entry for a run is the newest of those
-- with the greatest run not above it.

CREATE SCHEMA IF NOT EXISTS calib;

-- Photomultiplier geometry: r holds one value per global channel
-- (board * 8 + channel), the radius of the tube's position in cm; a negative
-- value marks a channel that is not normal (left out of sums, drawn apart).
CREATE TABLE IF NOT EXISTS calib.pmt_geometry (
  entry    bigserial   PRIMARY KEY,
  run      integer     NOT NULL DEFAULT 0,
  inserted timestamptz NOT NULL DEFAULT clock_timestamp(),
  r        real[]      NOT NULL,
  comment  text
);

CREATE INDEX IF NOT EXISTS pmt_geometry_run ON calib.pmt_geometry (run, entry);
