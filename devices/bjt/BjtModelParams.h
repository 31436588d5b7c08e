// The bipolar transistor's model parameters, one row each in keyword order:
// field, keyword, default and type flags of the real parameters (REAL) and of
// the three polarity flags (FLAG, with their own identifiers). The records,
// the given-byte enumeration and the parameter table are generated from it.
#pragma once

// Rows expand through two macros that the user passes in, one for REAL rows and one for FLAG rows,
// so every expansion keeps the order given here. A REAL row's value must be a constant expression,
// because it also initialises a constexpr double, and its field name must match a member of the
// model record. Field and keyword may differ, as with tAbs and "t_abs". A FLAG row carries an
// identifier in place of a default and flags, and a user with no need of the flags can pass an
// empty macro. Adding or removing a row changes the table size asserted in BjtParams.cpp.
#define BJT_MODEL_PARAMS(REAL, FLAG)                                                                                 \
  REAL(af, "af", 1, 0x83004)                                                                                         \
  REAL(afr, "afr", 0, 0x3004)                                                                                        \
  REAL(bf, "bf", 100, 0x3004)                                                                                        \
  REAL(br, "br", 1, 0x3004)                                                                                          \
  REAL(c2, "c2", 0, 0x3004)                                                                                          \
  REAL(c4, "c4", 0, 0x3004)                                                                                          \
  REAL(cjc, "cjc", 0, 0x83004)                                                                                       \
  REAL(cje, "cje", 0, 0x83004)                                                                                       \
  REAL(cjs, "cjs", 0, 0x83004)                                                                                       \
  REAL(cn, "cn", 0, 0x3004)                                                                                          \
  REAL(ctc, "ctc", 0, 0x83004)                                                                                       \
  REAL(cte, "cte", 0, 0x83004)                                                                                       \
  REAL(cts, "cts", 0, 0x83004)                                                                                       \
  REAL(d, "d", 0, 0x3004)                                                                                            \
  REAL(ef, "ef", 1, 0x3004)                                                                                          \
  REAL(efr, "efr", 0, 0x3004)                                                                                        \
  REAL(eg, "eg", 1.11, 0x3004)                                                                                       \
  REAL(fc, "fc", 0.5, 0x83004)                                                                                       \
  REAL(gamma, "gamma", 1e-11, 0x3004)                                                                                \
  REAL(gap1, "gap1", 7.02e-4, 0x3004)                                                                                \
  REAL(gap2, "gap2", 1108, 0x3004)                                                                                   \
  REAL(ibc, "ibc", 0, 0x3004)                                                                                        \
  REAL(ibe, "ibe", 0, 0x3004)                                                                                        \
  REAL(ikf, "ikf", 0, 0x3004)                                                                                        \
  REAL(ikr, "ikr", 0, 0x3004)                                                                                        \
  REAL(irb, "irb", 0, 0x3004)                                                                                        \
  REAL(is, "is", 1e-16, 0x3004)                                                                                      \
  REAL(isc, "isc", 0, 0x3004)                                                                                        \
  REAL(ise, "ise", 0, 0x3004)                                                                                        \
  REAL(iss, "iss", 0, 0x3004)                                                                                        \
  REAL(itf, "itf", 0, 0x83004)                                                                                       \
  REAL(kf, "kf", 0, 0x83004)                                                                                         \
  REAL(kfr, "kfr", 0, 0x3004)                                                                                        \
  FLAG(lpnp, "lpnp", 20000)                                                                                          \
  REAL(mjc, "mjc", 0.33, 0x83004)                                                                                    \
  REAL(mje, "mje", 0.33, 0x83004)                                                                                    \
  REAL(mjs, "mjs", 0, 0x83004)                                                                                       \
  REAL(nc, "nc", 2, 0x3004)                                                                                          \
  REAL(ne, "ne", 1.5, 0x3004)                                                                                        \
  REAL(nepi, "nepi", 1, 0x3004)                                                                                      \
  REAL(nf, "nf", 1, 0x3004)                                                                                          \
  REAL(nk, "nk", 0.5, 0x3004)                                                                                        \
  REAL(noismod, "noismod", 1, 0x13004)                                                                               \
  FLAG(npn, "npn", 20001)                                                                                            \
  REAL(nr, "nr", 1, 0x3004)                                                                                          \
  REAL(ns, "ns", 1, 0x3004)                                                                                          \
  FLAG(pnp, "pnp", 20002)                                                                                            \
  REAL(ptf, "ptf", 0, 0x3004)                                                                                        \
  REAL(qco, "qco", 0, 0x83004)                                                                                       \
  REAL(quasimod, "quasimod", 0, 0x13004)                                                                             \
  REAL(rb, "rb", 0, 0x3004)                                                                                          \
  REAL(rbm, "rbm", 0, 0x3004)                                                                                        \
  REAL(rc, "rc", 0, 0x3004)                                                                                          \
  REAL(rco, "rco", 0, 0x3004)                                                                                        \
  REAL(re, "re", 0, 0x3004)                                                                                          \
  REAL(subs, "subs", 0, 0x13004)                                                                                     \
  REAL(tAbs, "t_abs", 0, 0x3004)                                                                                     \
  REAL(tRelGlobal, "t_rel_global", 0, 0x3004)                                                                        \
  REAL(tbf1, "tbf1", 0, 0x3004)                                                                                      \
  REAL(tbf2, "tbf2", 0, 0x3004)                                                                                      \
  REAL(tbr1, "tbr1", 0, 0x3004)                                                                                      \
  REAL(tbr2, "tbr2", 0, 0x3004)                                                                                      \
  REAL(tf, "tf", 0, 0x83004)                                                                                         \
  REAL(tikf1, "tikf1", 0, 0x3004)                                                                                    \
  REAL(tikf2, "tikf2", 0, 0x3004)                                                                                    \
  REAL(tikr1, "tikr1", 0, 0x3004)                                                                                    \
  REAL(tikr2, "tikr2", 0, 0x3004)                                                                                    \
  REAL(tirb1, "tirb1", 0, 0x3004)                                                                                    \
  REAL(tirb2, "tirb2", 0, 0x3004)                                                                                    \
  REAL(tis1, "tis1", 0, 0x3004)                                                                                      \
  REAL(tis2, "tis2", 0, 0x3004)                                                                                      \
  REAL(tisc1, "tisc1", 0, 0x3004)                                                                                    \
  REAL(tisc2, "tisc2", 0, 0x3004)                                                                                    \
  REAL(tise1, "tise1", 0, 0x3004)                                                                                    \
  REAL(tise2, "tise2", 0, 0x3004)                                                                                    \
  REAL(tiss1, "tiss1", 0, 0x3004)                                                                                    \
  REAL(tiss2, "tiss2", 0, 0x3004)                                                                                    \
  REAL(titf1, "titf1", 0, 0x83004)                                                                                   \
  REAL(titf2, "titf2", 0, 0x83004)                                                                                   \
  REAL(tlev, "tlev", 0, 0x3004)                                                                                      \
  REAL(tlevc, "tlevc", 0, 0x83004)                                                                                   \
  REAL(tmjc1, "tmjc1", 0, 0x83004)                                                                                   \
  REAL(tmjc2, "tmjc2", 0, 0x83004)                                                                                   \
  REAL(tmje1, "tmje1", 0, 0x83004)                                                                                   \
  REAL(tmje2, "tmje2", 0, 0x83004)                                                                                   \
  REAL(tmjs1, "tmjs1", 0, 0x83004)                                                                                   \
  REAL(tmjs2, "tmjs2", 0, 0x83004)                                                                                   \
  REAL(tnc1, "tnc1", 0, 0x3004)                                                                                      \
  REAL(tnc2, "tnc2", 0, 0x3004)                                                                                      \
  REAL(tne1, "tne1", 0, 0x3004)                                                                                      \
  REAL(tne2, "tne2", 0, 0x3004)                                                                                      \
  REAL(tnf1, "tnf1", 0, 0x3004)                                                                                      \
  REAL(tnf2, "tnf2", 0, 0x3004)                                                                                      \
  REAL(tnom, "tnom", 27, 0x3004)                                                                                     \
  REAL(tnr1, "tnr1", 0, 0x3004)                                                                                      \
  REAL(tnr2, "tnr2", 0, 0x3004)                                                                                      \
  REAL(tns1, "tns1", 0, 0x3004)                                                                                      \
  REAL(tns2, "tns2", 0, 0x3004)                                                                                      \
  REAL(tr, "tr", 0, 0x83004)                                                                                         \
  REAL(trb1, "trb1", 0, 0x3004)                                                                                      \
  REAL(trb2, "trb2", 0, 0x3004)                                                                                      \
  REAL(trc1, "trc1", 0, 0x3004)                                                                                      \
  REAL(trc2, "trc2", 0, 0x3004)                                                                                      \
  REAL(tre1, "tre1", 0, 0x3004)                                                                                      \
  REAL(tre2, "tre2", 0, 0x3004)                                                                                      \
  REAL(trm1, "trm1", 0, 0x3004)                                                                                      \
  REAL(trm2, "trm2", 0, 0x3004)                                                                                      \
  REAL(ttf1, "ttf1", 0, 0x83004)                                                                                     \
  REAL(ttf2, "ttf2", 0, 0x83004)                                                                                     \
  REAL(ttr1, "ttr1", 0, 0x83004)                                                                                     \
  REAL(ttr2, "ttr2", 0, 0x83004)                                                                                     \
  REAL(tvaf1, "tvaf1", 0, 0x3004)                                                                                    \
  REAL(tvaf2, "tvaf2", 0, 0x3004)                                                                                    \
  REAL(tvar1, "tvar1", 0, 0x3004)                                                                                    \
  REAL(tvar2, "tvar2", 0, 0x3004)                                                                                    \
  REAL(tvjc, "tvjc", 0, 0x83004)                                                                                     \
  REAL(tvje, "tvje", 0, 0x83004)                                                                                     \
  REAL(tvjs, "tvjs", 0, 0x83004)                                                                                     \
  REAL(vaf, "vaf", 0, 0x3004)                                                                                        \
  REAL(var, "var", 0, 0x3004)                                                                                        \
  REAL(version, "version", 0, 0x13004)                                                                               \
  REAL(vg, "vg", 1.206, 0x3004)                                                                                      \
  REAL(vjc, "vjc", 0.75, 0x83004)                                                                                    \
  REAL(vje, "vje", 0.75, 0x83004)                                                                                    \
  REAL(vjs, "vjs", 0.75, 0x83004)                                                                                    \
  REAL(vo, "vo", 10, 0x3004)                                                                                         \
  REAL(vtf, "vtf", 0, 0x83004)                                                                                       \
  REAL(xcjc, "xcjc", 1, 0x83004)                                                                                     \
  REAL(xtb, "xtb", 0, 0x3004)                                                                                        \
  REAL(xtf, "xtf", 0, 0x83004)                                                                                       \
  REAL(xti, "xti", 3, 0x3004)

// Second keywords: keyword, the field they share, type flags.
#define BJT_MODEL_ALIASES(ALIAS)                                                                                     \
  ALIAS("t_measured", tnom, 0x13004)                                                                                 \
  ALIAS("trc", trc1, 0x13004)                                                                                        \
  ALIAS("trb", trb1, 0x13004)                                                                                        \
  ALIAS("tref", tnom, 0x13004)                                                                                       \
  ALIAS("nkf", nk, 0x13004)                                                                                          \
  ALIAS("ms", mjs, 0x93004)                                                                                          \
  ALIAS("ccs", cjs, 0x93004)                                                                                         \
  ALIAS("mc", mjc, 0x93004)                                                                                          \
  ALIAS("pc", vjc, 0x93004)                                                                                          \
  ALIAS("me", mje, 0x93004)                                                                                          \
  ALIAS("pe", vje, 0x93004)                                                                                          \
  ALIAS("vb", var, 0x13004)                                                                                          \
  ALIAS("ik", ikf, 0x13004)                                                                                          \
  ALIAS("va", vaf, 0x13004)
