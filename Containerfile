# Stravenor on Debian 13 with the newest Qt WebEngine Debian ships (trixie-backports), in an image
# that holds only what the program needs to run.
#
#   podman build -t stravenor .          # or: docker build -t stravenor .
#   podman run --rm -v "$PWD/jobs:/jobs:ro" stravenor -headless -execute /jobs/login.txt
#
# tools/image.sh builds it where no registry can be reached, from a base made with debootstrap.
ARG BASE=docker.io/library/debian:trixie-slim

FROM ${BASE} AS build
# The backports suite comes from the archive the base already uses. Only the engine comes from
# it: the build tools stay Debian 13's own, which a newer backport (of cmake, say) can break.
RUN sed -i '/^Suites:.*trixie-updates/ s/$/ trixie-backports/' \
        /etc/apt/sources.list.d/debian.sources \
    && apt-get update \
    && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        cmake g++ make qt6-base-dev qt6-base-dev-tools libgl-dev dpkg-dev file \
    && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        -t trixie-backports qt6-webengine-dev \
    && rm -rf /var/lib/apt/lists/*
COPY . /src
# Qt wants a UTF-8 locale and says so on every start without one.
ENV LANG=C.UTF-8
# The .deb names the libraries the program links (found by dpkg-shlibdeps); the final stage
# installs just those. The objects go, so that a builder's cache of this layer stays small.
RUN cmake -S /src -B /build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    && cmake --build /build --parallel "$(nproc)" \
    && (cd /build && cpack -G DEB) \
    && mkdir /out && mv /build/stravenor_*.deb /out/stravenor.deb \
    && dpkg-deb -f /out/stravenor.deb Depends \
        | sed -e 's/([^)]*)//g' -e 's/[|,]/\n/g' | tr -d ' ' | sed '/^$/d' | sort >/out/depends \
    && rm -rf /build

FROM ${BASE}
RUN sed -i '/^Suites:.*trixie-updates/ s/$/ trixie-backports/' \
        /etc/apt/sources.list.d/debian.sources
# Its own layer, kept while the libraries the program needs stay the same.
COPY --from=build /out/depends /tmp/depends
RUN apt-get update \
    && DEBIAN_FRONTEND=noninteractive xargs -a /tmp/depends apt-get install -y \
        --no-install-recommends -t trixie-backports \
    && rm -rf /var/lib/apt/lists/* /tmp/depends \
    && useradd --create-home --uid 1000 --user-group --shell /bin/sh stravenor
COPY --from=build /out/stravenor.deb /tmp/stravenor.deb
# dpkg checks that the libraries installed above are the versions the program was built with.
RUN dpkg -i /tmp/stravenor.deb && rm /tmp/stravenor.deb

# No display: pages render off screen. Chromium's own sandbox needs user namespaces, which
# container runtimes deny by default; the container is the sandbox here.
ENV QT_QPA_PLATFORM=offscreen \
    QTWEBENGINE_DISABLE_SANDBOX=1 \
    LANG=C.UTF-8
USER stravenor
WORKDIR /home/stravenor
ENTRYPOINT ["/usr/bin/stravenor"]
CMD ["-help"]
