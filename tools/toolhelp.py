"""The --help of the tools in this folder that take no options: the tool's
own description (its module text) on standard output and status 0, before
anything is imported, read or written, so that asking a tool what it does
never needs its packages and never touches a file. Usage, in a tool:

    from toolhelp import answer_help
    answer_help(__doc__, __name__)
"""
import sys


def answer_help(doc, name):
    """Ends a tool run as a script with -h or --help, printing doc."""
    if name == "__main__" and any(a in ("-h", "--help") for a in sys.argv[1:]):
        sys.stdout.write(doc.strip("\n") + "\n")
        sys.exit(0)
answer_help(__doc__, __name__)
