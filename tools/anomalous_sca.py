#!/usr/bin/python3
"""Prints the SCA> lines of X-ray scattering types at a wavelength: f' and
f'' of each type's element from xraylib (Kissel's anomalous scattering
factors), ready for the data set's INPUT file lines between THE> and COR>.
The built-in tables hold f' and f'' at the K-alpha1 lines of Cr, Fe, Cu, Mo
and Ag only; at any other wavelength give them this way.

Needs python3-xraylib (Debian: sudo apt-get install python3-xraylib); the
program itself needs none of it.

    /usr/bin/python3 tools/anomalous_sca.py 1.78897 FE O-2 SI
    /usr/bin/python3 tools/anomalous_sca.py --kev 30 FE+3

A name is written as on the ATO> lines (field 2) and kept as given, so the
atoms find the type; its element is the part before a charge (FE+3: Fe).
The lines give f' and f'' only: the form factor's coefficients come from the
tables by the name. Near an absorption edge f' and f'' change fast, and a
library's grid smooths them: the tool says so on standard error and in a
comment line.
"""
import argparse
import sys

HC = 12.398419843320026  # keV Angstrom
EDGE_NEAR = 0.2  # keV
# Names of the X-ray table that are no element symbol.
ALIASES = {"CVAL": "C", "SIV": "Si", "D": "H"}

INSTALL = ("python3-xraylib is not installed: sudo apt-get install python3-xraylib "
           "(Debian; run with /usr/bin/python3), or pip install xraylib")


def element(name):
    up = name.upper()
    if up in ALIASES:
        return ALIASES[up]
    cut = len(name)
    for c in "+-":
        i = name.find(c)
        if i > 0:
            cut = min(cut, i)
    sym = name[:cut]
    return sym[:1].upper() + sym[1:].lower()


def edges_near(xrl, z, kev):
    shells = (("K", xrl.K_SHELL), ("L1", xrl.L1_SHELL), ("L2", xrl.L2_SHELL), ("L3", xrl.L3_SHELL))
    near = []
    for label, shell in shells:
        try:
            e = xrl.EdgeEnergy(z, shell)
        except ValueError:
            continue
        if e > 0 and abs(kev - e) < EDGE_NEAR:
            near.append((label, e))
    return near


def main():
    ap = argparse.ArgumentParser(
        description="SCA> lines with f' and f'' of X-ray scattering types at a wavelength (from xraylib).")
    ap.add_argument("wavelength", type=float, help="lambda1 in Angstrom (with --kev: the energy in keV)")
    ap.add_argument("names", nargs="+", help="scattering-type names as on the ATO> lines: FE, FE+3, O-2")
    ap.add_argument("--kev", action="store_true", help="the first number is the energy in keV")
    args = ap.parse_args()
    if not args.wavelength > 0:
        sys.exit("anomalous_sca.py: the wavelength (or energy) must be above 0")
    try:
        import xraylib as xrl
    except ImportError:
        sys.exit(INSTALL)
    kev = args.wavelength if args.kev else HC / args.wavelength
    lam = HC / kev
    lines = []
    notes = []
    for name in args.names:
        if len(name) > 4:
            sys.exit("anomalous_sca.py: %s: a scattering-type name has at most 4 characters" % name)
        sym = element(name)
        try:
            z = xrl.SymbolToAtomicNumber(sym)
        except ValueError:
            z = 0
        if z <= 0:
            sys.exit("anomalous_sca.py: %s: no element %s" % (name, sym))
        fp = xrl.Fi(z, kev)
        fpp = -xrl.Fii(z, kev)  # the library's sign: f = f0 + f' - i f''
        lines.append("SCA> %-4s %9.4f %9.4f" % (name, fp, fpp))
        for label, e in edges_near(xrl, z, kev):
            notes.append("%s: %.3f keV %s its %s edge (%.4f keV); f' and f'' vary fast there"
                         % (name, abs(kev - e), "below" if kev < e else "above", label, e))
    print("\\ f' and f'' at %.5f A (%.4f keV), xraylib %s" % (lam, kev, getattr(xrl, "__version__", "")))
    for n in notes:
        print("\\ " + n)
        print("anomalous_sca.py: " + n, file=sys.stderr)
    for line in lines:
        print(line)


if __name__ == "__main__":
    main()
