-- Seed data of the conditions database: one geometry entry for 40 global
-- channels (boards 0 to 4), valid from run 0. The tubes sit at the centre
-- (channel 0) and on rings of 6, 12 and 19 tubes at 15.5, 31 and 46.5 cm;
-- channels 38 and 39 are not normal (negative).
INSERT INTO calib.pmt_geometry (run, r, comment) VALUES
  (0, '{0,15.5,15.5,15.5,15.5,15.5,15.5,31,31,31,31,31,31,31,31,31,31,31,31,46.5,46.5,46.5,46.5,46.5,46.5,46.5,46.5,46.5,46.5,46.5,46.5,46.5,46.5,46.5,46.5,46.5,46.5,46.5,-1,-1}', 'seed geometry');
