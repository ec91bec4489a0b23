// The busiest-frame benchmark in the browser finds the sample universe here.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  ENV['QUORVELT_UNIVERSE'] = '/sample';
});
